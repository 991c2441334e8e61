# Writes OUT, a C++ file holding the bytes of IN as editor::kHelpFileBytes.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR count "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from EDITOR.HLP; do not edit.\n#include <cstddef>\nnamespace editor {\nextern const unsigned char kHelpFileBytes[] = {${bytes} 0};\nextern const size_t kHelpFileSize = ${count};\n}  // namespace editor\n")
