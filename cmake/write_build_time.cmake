# cmake -DOUTPUT=<header> -P write_build_time.cmake: writes the time now (UTC) as
# tavrin_build::kBuiltOn.
string(TIMESTAMP now "%Y-%m-%d %H:%M:%S" UTC)
file(WRITE "${OUTPUT}" "#pragma once\n// Written by cmake/write_build_time.cmake when the program is built.\n"
                       "namespace tavrin_build {\ninline constexpr const char* kBuiltOn = \"${now}\";\n}\n")
