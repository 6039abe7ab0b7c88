# The notices that one program carries, as a C++ source, so that a person who has only the
# program can still read them. Run as a script at build time:
#   cmake -DTOP=<source folder> -DPROGRAM=<native|windows> -DOUT=<file.cpp> -P notices.cmake
# The table notices/libraries says which notices the program carries, in its order.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/noticelist.cmake)
noticesOf(${TOP} ${PROGRAM} notices)

set(rule "========================================================================")
file(READ ${TOP}/THIRD-PARTY-NOTICES text)
string(JOIN ", " names ${notices})
string(APPEND text "\nThe libraries in this program: ${names}.\n")
foreach(name IN LISTS notices)
  file(READ ${TOP}/notices/${name} notice)
  string(APPEND text "\n${rule}\n${notice}")
endforeach()
string(APPEND text "\n${rule}\nLicence texts\n")
file(READ ${TOP}/LICENSE licence)
string(APPEND text "\n${rule}\nApache License 2.0, the licence of Quillmor Collect itself (LICENSE)\n\n${licence}")
file(GLOB texts ${TOP}/notices/licenses/*)
list(SORT texts)
foreach(path IN LISTS texts)
  get_filename_component(title ${path} NAME)
  file(READ ${path} licence)
  string(APPEND text "\n${rule}\n${title} (Debian's /usr/share/common-licenses/${title})\n\n${licence}")
endforeach()

# A raw string ends at its delimiter, so the text must not hold it.
set(delimiter "notices")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the notices contain \")${delimiter}\"\", which ends the string that carries them")
endif()
file(WRITE ${OUT}.new "#include \"app/notices.h\"\n\n"
  "std::string_view noticesText() {\n"
  "  static constexpr char text[] = R\"${delimiter}(${text})${delimiter}\";\n"
  "  return {text, sizeof text - 1};\n}\n")
# Unchanged notices leave the source alone, so that nothing is compiled again.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
