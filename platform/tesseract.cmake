# The Tesseract adapter (platform/text_recognizer_tesseract.cpp and its picture preparation and region
# splitting), built whenever Tesseract and its English model are installed; required only when it is the
# worker's recognizer (TRR_RECOGNIZER=tesseract).
pkg_check_modules(TESSERACT IMPORTED_TARGET tesseract)
# The folder of the English model, fixed at build time: the worker reads no environment variable.
find_path(TRR_TESSDATA_DIR eng.traineddata
  PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata /usr/share/tessdata
  NO_DEFAULT_PATH)

if(TESSERACT_FOUND AND TRR_TESSDATA_DIR)
  add_library(trr_tesseract STATIC
    tesseract_picture_preparation.cpp
    text_recognizer_tesseract.cpp
    text_region_splitting.cpp)
  target_link_libraries(trr_tesseract PUBLIC trr_platform PRIVATE PkgConfig::TESSERACT trr_warnings)
  set_source_files_properties(text_recognizer_tesseract.cpp PROPERTIES
    COMPILE_DEFINITIONS "TRR_TESSDATA_DIR=\"${TRR_TESSDATA_DIR}/\"")
  # Tesseract may be built with OpenMP; the recognizer then keeps its parallel regions on the worker's thread.
  find_package(OpenMP COMPONENTS CXX)
  if(OpenMP_CXX_FOUND)
    target_link_libraries(trr_tesseract PRIVATE OpenMP::OpenMP_CXX)
    set_property(SOURCE text_recognizer_tesseract.cpp APPEND PROPERTY COMPILE_DEFINITIONS
                 TRR_TESSERACT_USES_OPENMP)
  endif()
elseif(TRR_RECOGNIZER STREQUAL "tesseract")
  message(FATAL_ERROR "TRR_RECOGNIZER=tesseract needs Tesseract and its English model "
                      "(Debian: libtesseract-dev, tesseract-ocr-eng)")
endif()
