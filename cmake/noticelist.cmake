# The notices that a program ("native" or "windows") carries, in the order of the table
# notices/libraries: its lines name a notice, then the programs that carry it.
function(noticesOf top program out)
  file(STRINGS ${top}/notices/libraries lines REGEX "^[^#]")
  set(found)
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "[^ \t]+" words "${line}")
    list(POP_FRONT words name)
    if(program IN_LIST words)
      list(APPEND found ${name})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
