# Our own clock-text recognizer (platform/clocknet_*), run by OpenCV's DNN module. It is built whenever
# OpenCV's DNN headers and libraries are found, so its tests run; TRR_RECOGNIZER chooses which engine
# makeDefaultTextRecognizer() gives the worker.
set(TRR_RECOGNIZER tesseract CACHE STRING "The worker's text recognizer: tesseract or clocknet")
set_property(CACHE TRR_RECOGNIZER PROPERTY STRINGS tesseract clocknet)
if(NOT TRR_RECOGNIZER MATCHES "^(tesseract|clocknet)$")
  message(FATAL_ERROR "TRR_RECOGNIZER must be tesseract or clocknet, not '${TRR_RECOGNIZER}'")
endif()

find_path(TRR_OPENCV_INCLUDE_DIR opencv2/dnn.hpp PATH_SUFFIXES opencv4)
find_library(TRR_OPENCV_DNN_LIBRARY opencv_dnn)
find_library(TRR_OPENCV_CORE_LIBRARY opencv_core)
if(TRR_OPENCV_INCLUDE_DIR AND TRR_OPENCV_DNN_LIBRARY AND TRR_OPENCV_CORE_LIBRARY)
  add_library(trr_clocknet STATIC
    clocknet_line_finder.cpp
    clocknet_network.cpp
    clocknet_recognizer.cpp)
  target_include_directories(trr_clocknet PUBLIC ${PROJECT_SOURCE_DIR})
  target_include_directories(trr_clocknet SYSTEM PRIVATE ${TRR_OPENCV_INCLUDE_DIR})
  target_link_libraries(trr_clocknet PUBLIC PkgConfig::LEPTONICA
                        PRIVATE ${TRR_OPENCV_DNN_LIBRARY} ${TRR_OPENCV_CORE_LIBRARY} trr_warnings)
  # The network's file, fixed at build time: the worker reads no environment and no configuration.
  set(TRR_CLOCKNET_MODEL ${PROJECT_SOURCE_DIR}/models/clocknet.onnx CACHE INTERNAL "")
elseif(TRR_RECOGNIZER STREQUAL "clocknet")
  message(FATAL_ERROR "TRR_RECOGNIZER=clocknet needs OpenCV's DNN module (Debian: libopencv-dnn-dev)")
endif()

if(TRR_RECOGNIZER STREQUAL "clocknet")
  get_target_property(trr_platform_sources trr_platform SOURCES)
  list(REMOVE_ITEM trr_platform_sources text_recognizer_tesseract.cpp)
  set_property(TARGET trr_platform PROPERTY SOURCES ${trr_platform_sources} text_recognizer_clocknet.cpp)
  set_source_files_properties(text_recognizer_clocknet.cpp PROPERTIES
    COMPILE_DEFINITIONS "TRR_CLOCKNET_MODEL=\"${TRR_CLOCKNET_MODEL}\"")
  target_link_libraries(trr_platform PRIVATE trr_clocknet)
endif()
