# Checks that no external name is defined in two of LIBRARIES (a
# ;-separated list of the suite's static libraries), with the nm tool NM. A
# program that links two libraries which both define a name gets one of the
# definitions, whichever the linker meets first, for every use of it: with
# two different classes or variables behind one name it runs on the wrong
# layout without a word. Weak definitions (inline functions, template
# instances) are merged by design and not looked at.
set(defined)
foreach(library IN LISTS LIBRARIES)
  get_filename_component(name "${library}" NAME)
  execute_process(COMMAND "${NM}" --defined-only --extern-only --portability "${library}"
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}: ${error}")
  endif()
  # "symbol type value size" per line; the strong kinds of definition.
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [TDBRGSC]" lines "${symbols}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE " .$" "" symbol "${line}")
    list(APPEND defined "${symbol} ${name}")
  endforeach()
endforeach()

list(SORT defined)
set(twice)
set(previous "")
set(previousLibrary "")
foreach(entry IN LISTS defined)
  string(REGEX REPLACE " [^ ]+$" "" symbol "${entry}")
  string(REGEX REPLACE "^.* " "" library "${entry}")
  if(symbol STREQUAL previous)
    list(APPEND twice "${symbol} (${previousLibrary}, ${library})")
  endif()
  set(previous "${symbol}")
  set(previousLibrary "${library}")
endforeach()

list(LENGTH defined count)
if(twice)
  set(report "")
  foreach(entry IN LISTS twice)
    string(REGEX REPLACE " .*" "" symbol "${entry}")
    execute_process(COMMAND c++filt "${symbol}" OUTPUT_VARIABLE readable
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE ignored)
    string(APPEND report "\n  ${readable}: ${entry}")
  endforeach()
  message(FATAL_ERROR "Names defined more than once among the libraries:${report}")
endif()
message(STATUS "${count} names, each defined once")
