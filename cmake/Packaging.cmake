# The Debian package of the worker, made by CPack from the install rules (cpack -G DEB in the build folder,
# or scripts/build_package.sh).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME time-region-reader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "time-region-reader developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "worker process that reads clock times off pictures")
# Debian shows the long description as written, so its lines are kept short.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A desktop host starts time-region-reader as a child process and writes it one"
  "JSON line per picture, the picture in base64. The worker finds the text"
  "lines of the picture, reads them with a small built-in network trained for"
  "clock text, and answers with one JSON line that lists each recognized text"
  "with the form of a clock time, such as 12:34 or -3:05, and the recognizer's"
  "confidence in it.")
if(TRR_RECOGNIZER STREQUAL "clocknet")
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n"
    "time-region-reader-inspect shows a person what the worker reads in picture\n"
    "files, line by line and network by network, and draws the lines found.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The worker is built with debug information; the package carries the stripped binary.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binary links (Leptonica, simdjson and the rest) become dependencies through
# dpkg-shlibdeps. The clock-text network is built into the binary. A worker built with the Tesseract adapter
# also needs the English model, which is data that no library links, so its package is named here: the
# worker has the model's folder (TRR_TESSDATA_DIR) compiled in, and this package is the one that fills it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TRR_RECOGNIZER STREQUAL "tesseract")
  set(TRR_MODEL_PACKAGE tesseract-ocr-eng)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${TRR_MODEL_PACKAGE})

  # A model from elsewhere (built by hand, another package) would leave the installed worker without one.
  find_program(TRR_DPKG_QUERY dpkg-query)
  if(TRR_DPKG_QUERY)
    execute_process(COMMAND ${TRR_DPKG_QUERY} --search ${TRR_TESSDATA_DIR}/eng.traineddata
                    OUTPUT_VARIABLE trr_model_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT trr_model_owner MATCHES "^${TRR_MODEL_PACKAGE}(:[a-z0-9]+)?: ")
      message(WARNING "${TRR_TESSDATA_DIR}/eng.traineddata does not come from the package ${TRR_MODEL_PACKAGE}, "
                      "which the Debian package depends on; the installed worker may find no model.")
    endif()
  endif()
endif()

include(CPack)
