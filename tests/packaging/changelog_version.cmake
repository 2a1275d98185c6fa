# debian/changelog is Debian's own record of the package's versions; its newest entry must name
# the version the project builds. Usage: cmake -DCHANGELOG=... -DVERSION=... -P changelog_version.cmake
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
if(NOT first MATCHES "^tvlview \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line is not an entry of tvlview: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} names ${CMAKE_MATCH_1}, the project builds ${VERSION}")
endif()
message(STATUS "debian/changelog names ${VERSION}, as the project")
