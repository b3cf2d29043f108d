// Build step: bundles the transpiler entry (sucrase) into one script.
// node bundle_transpiler.cjs <entry> <output>
const esbuild = require("esbuild");
esbuild.buildSync({
  entryPoints: [process.argv[2]],
  outfile: process.argv[3],
  bundle: true,
  format: "iife",
  platform: "browser",
  target: "es2020",
  minify: true,
  logLevel: "warning",
});
