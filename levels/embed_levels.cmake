# Writes OUT, a C++ source that holds the six built level files LEVELS/levN.lev
# byte for byte: the shipped level set, which a recording names by its
# digests and a replay plays anywhere.
set(text "// Made by levels/embed_levels.cmake from the built level files.\n")
string(APPEND text "#include \"hosts/common/shipped_levels.h\"\n\nnamespace hosts {\n\nnamespace {\n\n")
foreach(n RANGE 1 6)
  file(READ ${LEVELS}/lev${n}.lev hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "constexpr unsigned char kLevel${n}[] = {${bytes}};\n")
endforeach()
string(APPEND text "\ntemplate <std::size_t N>\nstd::string_view View(const unsigned char (&bytes)[N]) {\n")
string(APPEND text "  return {reinterpret_cast<const char*>(bytes), N};\n}\n\n}  // namespace\n\n")
string(APPEND text "const std::array<std::string_view, kLevelFiles>& ShippedLevelFiles() {\n")
string(APPEND text "  static const std::array<std::string_view, kLevelFiles> files = {\n")
string(APPEND text "      View(kLevel1), View(kLevel2), View(kLevel3), View(kLevel4), View(kLevel5), View(kLevel6)};\n")
string(APPEND text "  return files;\n}\n\n}  // namespace hosts\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
