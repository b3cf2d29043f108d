// Build step: transpiles a TypeScript module to JavaScript and writes it as a C++
// header holding one string constant.
// Usage: node embed.cjs <input.ts> <output.h> <namespace> <constant>
const fs = require("fs");
const { transform } = require("sucrase");

const [input, output, ns, name] = process.argv.slice(2);
const source = fs.readFileSync(input, "utf8");
const { code } = transform(source, { transforms: ["typescript"], filePath: input });
const delimiter = "tavrin_js";
if (code.includes(`)${delimiter}"`)) {
  throw new Error(`${input}: the text holds the raw string delimiter`);
}
const header =
  `#pragma once\n// Generated from ${require("path").basename(input)} at build time; do not edit.\n` +
  `#include <string_view>\n\nnamespace ${ns} {\n` +
  `inline constexpr std::string_view ${name} = R"${delimiter}(${code})${delimiter}";\n}\n`;
fs.mkdirSync(require("path").dirname(output), { recursive: true });
fs.writeFileSync(output, header);
