# cmake -DEXE=file -P CheckNoTestHooks.cmake
# Fails when the program holds the name of a test variable: the hooks that read them belong to
# the test host only.
file(STRINGS ${EXE} hits REGEX "TARVEX_TEST_")
if(hits)
  list(JOIN hits "\n" msg)
  message(FATAL_ERROR "${EXE} reads test variables:\n${msg}")
endif()
