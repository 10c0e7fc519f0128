# Writes the board authors' reference page as a byte array, so the server's
# hover texts are the page's own text and cannot drift from it.
#   cmake -DIN=docs/board-files.md -DOUT=BoardFilesPage.inc -P EmbedPage.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\n{\n${bytes}\n}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
