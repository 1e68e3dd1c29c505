# Writes a C++ fragment that holds the frame window's icon images as byte
# arrays, so the program shows its icon without any installed file.
# Run as: cmake -DOUTPUT=<file> -DINPUTS=<png;png;...> -P EmbedIcons.cmake
set(body "// Generated at build time from resources/icons; do not edit.\n")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  file(READ ${input} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "const unsigned char kFrameIconPng${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND table "    {kFrameIconPng${index}, sizeof kFrameIconPng${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const FrameIconImage kFrameIconImages[] = {\n${table}};\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
