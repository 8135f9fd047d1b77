# Our own clock-text recognizer (platform/clocknet_*). It runs the network with our own inference over
# Eigen (header-only) or, with TRR_CLOCKNET_ENGINE=opencv, runs the ONNX export with OpenCV's DNN module
# (and then can compare both). It is built whenever Eigen is found, so that its tests run.
find_path(TRR_EIGEN_INCLUDE_DIR Eigen/Core PATH_SUFFIXES eigen3)
find_path(TRR_OPENCV_INCLUDE_DIR opencv2/dnn.hpp PATH_SUFFIXES opencv4)
find_library(TRR_OPENCV_DNN_LIBRARY opencv_dnn)
find_library(TRR_OPENCV_CORE_LIBRARY opencv_core)

if(TRR_EIGEN_INCLUDE_DIR)
  add_library(trr_clocknet STATIC
    clocknet_decoding.cpp
    clocknet_line_finder.cpp
    clocknet_network.cpp
    clocknet_panel.cpp
    clocknet_recognizer.cpp
    clocknet_scorer_own.cpp)
  target_include_directories(trr_clocknet PUBLIC ${PROJECT_SOURCE_DIR})
  target_include_directories(trr_clocknet SYSTEM PRIVATE ${TRR_EIGEN_INCLUDE_DIR})
  target_compile_definitions(trr_clocknet PRIVATE EIGEN_NO_DEBUG)
  # Only our own inference includes Eigen, so its instruction set can be raised without touching the rest.
  # Its convolutions already run in a kernel for AVX-512, or for AVX2 and FMA, when the processor has them;
  # this option builds the rest for AVX2 and FMA too, and the worker then needs a processor that has them.
  option(TRR_CLOCKNET_AVX2 "Build the clock-text network's inference for processors with AVX2 and FMA" OFF)
  if(TRR_CLOCKNET_AVX2)
    set_source_files_properties(clocknet_scorer_own.cpp PROPERTIES COMPILE_OPTIONS "-O3;-mavx2;-mfma")
  else()
    set_source_files_properties(clocknet_scorer_own.cpp PROPERTIES COMPILE_OPTIONS "-O3")
  endif()
  target_link_libraries(trr_clocknet PUBLIC trr_platform PRIVATE trr_warnings)
  # The network's files. TRR_CLOCKNET_ENGINE chooses which of them the worker has built in, and so which
  # inference it uses. OpenCV is linked only for its engine, so that the worker with our own inference does
  # not depend on it.
  set(TRR_CLOCKNET_ENGINE own CACHE STRING "The clock-text network's inference in the worker: own or opencv")
  set_property(CACHE TRR_CLOCKNET_ENGINE PROPERTY STRINGS own opencv)
  # The worker reads each line with a panel of networks trained apart (see clocknet_panel.h), in this order;
  # the first is the one the tests and the network benchmark load.
  set(TRR_CLOCKNET_NAMES clocknet clocknet-2 clocknet-3)
  list(TRANSFORM TRR_CLOCKNET_NAMES PREPEND ${PROJECT_SOURCE_DIR}/models/ OUTPUT_VARIABLE trr_clocknet_paths)
  list(TRANSFORM trr_clocknet_paths APPEND .weights OUTPUT_VARIABLE trr_clocknet_weights)
  list(TRANSFORM trr_clocknet_paths APPEND .onnx OUTPUT_VARIABLE trr_clocknet_onnx)
  list(GET trr_clocknet_weights 0 TRR_CLOCKNET_WEIGHTS)
  list(GET trr_clocknet_onnx 0 TRR_CLOCKNET_ONNX)
  set(TRR_CLOCKNET_WEIGHTS ${TRR_CLOCKNET_WEIGHTS} CACHE INTERNAL "")
  set(TRR_CLOCKNET_ONNX ${TRR_CLOCKNET_ONNX} CACHE INTERNAL "")
  if(TRR_CLOCKNET_ENGINE STREQUAL "opencv")
    if(NOT (TRR_OPENCV_INCLUDE_DIR AND TRR_OPENCV_DNN_LIBRARY AND TRR_OPENCV_CORE_LIBRARY))
      message(FATAL_ERROR "TRR_CLOCKNET_ENGINE=opencv needs OpenCV's DNN module (Debian: libopencv-dnn-dev)")
    endif()
    target_sources(trr_clocknet PRIVATE clocknet_scorer_opencv.cpp)
    target_include_directories(trr_clocknet SYSTEM PRIVATE ${TRR_OPENCV_INCLUDE_DIR})
    target_link_libraries(trr_clocknet PRIVATE ${TRR_OPENCV_DNN_LIBRARY} ${TRR_OPENCV_CORE_LIBRARY})
    set(TRR_CLOCKNET_WITH_OPENCV ON CACHE INTERNAL "")
    set(TRR_CLOCKNET_MODEL ${TRR_CLOCKNET_ONNX} CACHE INTERNAL "")
    set(TRR_CLOCKNET_MODELS ${trr_clocknet_onnx} CACHE INTERNAL "")
  elseif(TRR_CLOCKNET_ENGINE STREQUAL "own")
    target_sources(trr_clocknet PRIVATE clocknet_scorer_no_opencv.cpp)
    set(TRR_CLOCKNET_WITH_OPENCV OFF CACHE INTERNAL "")
    set(TRR_CLOCKNET_MODEL ${TRR_CLOCKNET_WEIGHTS} CACHE INTERNAL "")
    set(TRR_CLOCKNET_MODELS ${trr_clocknet_weights} CACHE INTERNAL "")
  else()
    message(FATAL_ERROR "TRR_CLOCKNET_ENGINE must be own or opencv, not '${TRR_CLOCKNET_ENGINE}'")
  endif()
elseif(TRR_RECOGNIZER STREQUAL "clocknet")
  message(FATAL_ERROR "TRR_RECOGNIZER=clocknet needs Eigen's headers (Debian: libeigen3-dev)")
endif()
