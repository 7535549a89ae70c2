# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staging tree of the Debian
# package once the install() rules have filled it: adds what Debian asks of
# every package and make install has no use for.
set(prefix "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${prefix}/${CPACK_CARVELIN_DOCDIR}")

# Without dpkg-shlibdeps CPack would leave Depends empty, and say nothing.
find_program(SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(NOT SHLIBDEPS_PROGRAM)
  message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed to find the package's dependencies")
endif()

# gzip -9n, as Debian wants it: the best compression, and neither the file's
# name nor a time stamp inside.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Debian keeps manual pages compressed; man reads them either way.
file(GLOB_RECURSE pages "${prefix}/${CPACK_CARVELIN_MANDIR}/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    compress("${page}")
  endif()
endforeach()

# The copyright file in Debian's machine-readable form, from LICENSE: its
# copyright line, and the permission text after it as the license.
file(READ "${CPACK_RESOURCE_FILE_LICENSE}" license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "${CPACK_RESOURCE_FILE_LICENSE}: no copyright line")
endif()
set(holders "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" terms "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " terms " ${terms}")
file(WRITE "${doc_dir}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holders}\n"
  "License: Expat\n"
  "${terms}\n")

# The changelog Debian wants in every package: one entry for this version,
# naming the commit it was built from and dated by it. Outside a git tree
# (a source archive) it is dated by SOURCE_DATE_EPOCH or the build.
execute_process(COMMAND git -C "${CPACK_CARVELIN_SOURCE_DIR}" log -1 --format=%ct\ %h
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
set(built_from "")
if(NOT git_failed AND commit MATCHES "^([0-9]+) ([0-9a-f]+)$")
  set(ENV{SOURCE_DATE_EPOCH} "${CMAKE_MATCH_1}")
  set(built_from ", built from commit ${CMAKE_MATCH_2}")
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc_dir}/changelog"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Carvelin ${CPACK_PACKAGE_VERSION}${built_from}.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
compress("${doc_dir}/changelog")
