# Run paths of the installed binaries, relative to where each one lies, so that a prefix can be
# moved: a library finds its sibling libraries (libWebLink.so, and any other library of ours it
# links) in its own folder; a program in the libexec folder finds them in the library folder.
# nvse_install_runpath(<target>) gives a target the run path that fits its kind.
file(RELATIVE_PATH NVSE_LIBEXEC_TO_LIBDIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR})

function(nvse_install_runpath target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    set(runpath "$ORIGIN/${NVSE_LIBEXEC_TO_LIBDIR}")
  else()
    set(runpath "$ORIGIN")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
endfunction()
