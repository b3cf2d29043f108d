// Entry of the transpiler bundle: sucrase, exposed as one global function.
// kind: "ts", "tsx" or "jsx". Module syntax is kept; JSX uses the classic
// transform with React.createElement and React.Fragment.
import { transform } from "sucrase";

globalThis.transpile = (code, kind, filePath) => {
  const transforms = kind === "ts" ? ["typescript"] : kind === "tsx" ? ["typescript", "jsx"] : ["jsx"];
  return transform(code, {
    transforms,
    filePath,
    jsxRuntime: "classic",
    jsxPragma: "React.createElement",
    jsxFragmentPragma: "React.Fragment",
    production: true,
    disableESTransforms: true,
  }).code;
};
