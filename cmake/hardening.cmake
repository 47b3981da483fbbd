# Debian's hardening flags for the optimised builds (RelWithDebInfo and
# Release), which are the ones that get installed and packaged: a strong stack
# protector, fortified libc calls (these need optimisation, so not in Debug)
# and a read-only relocation table bound at start (-z relro, -z now). The
# sanitizer and fuzzing builds keep their own instrumentation alone.
#
# dpkg-buildflags says what the distribution wants today; only its hardening
# flags are taken, since the build type already chooses optimisation and
# debug information. Without dpkg-buildflags the same flags are used.
if(TRIALTO_SANITIZE OR TRIALTO_FUZZ)
  return()
endif()

set(trialto_hardening_compile -fstack-protector-strong -D_FORTIFY_SOURCE=2)
set(trialto_hardening_link -Wl,-z,relro -Wl,-z,now)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  # Each flag dpkg-buildflags gives, as a list (it prints one line of flags).
  function(trialto_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    set(flags "")
    if(NOT failed)
      separate_arguments(flags UNIX_COMMAND "${text}")
    endif()
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  trialto_buildflags(CPPFLAGS cppflags)
  trialto_buildflags(CXXFLAGS cxxflags)
  trialto_buildflags(LDFLAGS ldflags)
  set(compile ${cppflags} ${cxxflags})
  list(FILTER compile INCLUDE REGEX "^(-fstack-protector|-fstack-clash-protection|-fcf-protection|-[DU]_FORTIFY_SOURCE)")
  list(FILTER ldflags INCLUDE REGEX "^-Wl,-z,")
  # An old or oddly set up dpkg that leaves one out does not lose it.
  if(compile MATCHES "-fstack-protector" AND compile MATCHES "_FORTIFY_SOURCE")
    set(trialto_hardening_compile ${compile})
  endif()
  if(ldflags MATCHES "relro" AND ldflags MATCHES "now")
    set(trialto_hardening_link ${ldflags})
  endif()
endif()

set(trialto_hardened_config $<CONFIG:RelWithDebInfo,Release>)
add_compile_options("$<${trialto_hardened_config}:${trialto_hardening_compile}>")
add_link_options("$<${trialto_hardened_config}:${trialto_hardening_link}>")
message(STATUS "Hardening (RelWithDebInfo, Release): ${trialto_hardening_compile} ${trialto_hardening_link}")
