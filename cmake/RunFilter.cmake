# Runs one program with a file on its standard input and another file as its
# standard output, for the man page steps of the build:
#   cmake -DINPUT=in -DOUTPUT=out -P RunFilter.cmake -- program args...
set(command "")
set(seen_separator FALSE)
foreach(i RANGE ${CMAKE_ARGC})
  if(seen_separator AND DEFINED CMAKE_ARGV${i})
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
execute_process(COMMAND ${command}
  INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}.part" ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR errors)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "${command} < ${INPUT}: ${status} ${errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
