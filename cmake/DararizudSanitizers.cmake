# DARARIZUD_SANITIZE=address,undefined or thread: applied to every target of the build.
if(DARARIZUD_SANITIZE)
    set(_flags -fsanitize=${DARARIZUD_SANITIZE} -fno-omit-frame-pointer)
    if(DARARIZUD_SANITIZE MATCHES "undefined")
        list(APPEND _flags -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${_flags})
    add_link_options(${_flags})
endif()
