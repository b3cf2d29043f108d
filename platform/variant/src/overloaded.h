#pragma once
// One callable out of several lambdas, for `std::visit`: a variant alternative
// without a matching lambda does not compile.
//
//   std::visit(platform::variant::overloaded{
//       [](const A& a) { ... },
//       [](const B& b) { ... },
//   }, value);

namespace platform::variant {

template <typename... Fs>
struct overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace platform::variant
