# Warnings for every target of the project.
function(dararizud_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
    if(DARARIZUD_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
