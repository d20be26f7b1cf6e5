# Turns the English catalogue (src/resources/translations/torvel_en.ts, Qt Linguist's format) into C++: the
# seed's texts and their English forms as one table, for the Windows kit, which has no Qt to read the .qm
# with, and for the test that holds the catalogue to the dialog table. The Qt kit reads the .qm that lrelease
# builds from the same file.
#   cmake -DTS=torvel_en.ts -DOUT=catalogue_table.cpp -P catalogue_table.cmake
# The file is read as Linguist writes it: every <message> holds one <source> and one <translation>; an
# unfinished or empty translation is a text without its English form.
cmake_minimum_required(VERSION 3.25)
file(READ "${TS}" ts)

# CMake lists split at ';': a text's semicolons travel as a control character and come back in the literal.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" ts "${ts}")

# XML's five entities and numeric character references of line ends, as Linguist writes them.
# (Their semicolons travel as the stand-in too.)
function(unescaped out value)
  set(s "${semicolon}")
  string(REPLACE "&lt${s}" "<" value "${value}")
  string(REPLACE "&gt${s}" ">" value "${value}")
  string(REPLACE "&quot${s}" "\"" value "${value}")
  string(REPLACE "&apos${s}" "'" value "${value}")
  string(REPLACE "&#xa${s}" "\n" value "${value}")
  string(REPLACE "&#x0a${s}" "\n" value "${value}")
  string(REPLACE "&amp${s}" "&" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A C++ string literal: UTF-8 bytes kept as they are, quotes, backslashes and line ends escaped.
function(literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "${semicolon}" ";" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

string(REGEX MATCHALL "<message>[^<]*<source>[^<]*</source>[^<]*<translation[^>]*>[^<]*</translation>" messages "${ts}")
string(REGEX MATCHALL "<message>" all "${ts}")
list(LENGTH messages count)
list(LENGTH all expected)
if(NOT count EQUAL expected)
  message(FATAL_ERROR "${TS}: ${expected} messages, of which only ${count} read as <source> then <translation>")
endif()

set(code "// Made by cmake/catalogue_table.cmake from src/resources/translations/torvel_en.ts: edit that file.\n")
string(APPEND code "#include \"kit/catalogue.h\"\n\nnamespace torvel::gui {\n\n")
string(APPEND code "const std::vector<CatalogueEntry>& CatalogueTable() {\n  static const std::vector<CatalogueEntry> table = {\n")
foreach(m IN LISTS messages)
  string(REGEX MATCH "<source>([^<]*)</source>" _ "${m}")
  unescaped(source "${CMAKE_MATCH_1}")
  string(REGEX MATCH "<translation([^>]*)>([^<]*)</translation>" _ "${m}")
  set(attributes "${CMAKE_MATCH_1}")
  unescaped(english "${CMAKE_MATCH_2}")
  if(attributes MATCHES "unfinished|vanished|obsolete")
    set(english "")
  endif()
  literal(source "${source}")
  literal(english "${english}")
  string(APPEND code "      {${source}, ${english}},\n")
endforeach()
string(APPEND code "  };\n  return table;\n}\n\n}  // namespace torvel::gui\n")
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${code}" @ONLY)
