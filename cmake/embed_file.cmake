# Writes a C++ source that holds the bytes of one file and returns them as text:
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE.cpp -DFUNCTION=NAME -P embed_file.cmake
# defines `std::string_view mosa_cli::report_assets::NAME() noexcept`, as mosa-cli/src/
# report_assets.hpp declares it. The bytes go into an
# array rather than a string literal: compilers need not accept literals above 64 KiB.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
# Lines of 32 bytes keep the source readable by editors and diff tools.
string(REPEAT "0x[0-9a-f][0-9a-f]," 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(
  WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/embed_file.cmake.\n"
  "#include \"report_assets.hpp\"\n\n"
  "namespace mosa_cli::report_assets {\nnamespace {\n"
  "constexpr unsigned char bytes[] = {\n${bytes}};\n}  // namespace\n\n"
  "std::string_view ${FUNCTION}() noexcept {\n"
  "  return {reinterpret_cast<const char*>(bytes), sizeof bytes};\n}\n\n"
  "}  // namespace mosa_cli::report_assets\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
