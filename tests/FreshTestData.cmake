# ctest's first step: the last run's test data removed, and each test's home
# folder (tests/CMakeLists.txt lists them in HOMES) made again, empty.
file(REMOVE_RECURSE ${ROOT})
file(STRINGS ${HOMES} homes)
if(homes)
  file(MAKE_DIRECTORY ${homes})
endif()
