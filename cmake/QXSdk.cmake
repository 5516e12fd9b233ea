# The VST3 SDK subset from Debian, built as one static library of the project.
if(NOT EXISTS ${QX_VST3_SDK_DIR}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "VST3 SDK not found in ${QX_VST3_SDK_DIR}: run scripts/setup.sh")
endif()

file(GLOB_RECURSE qx_sdk_sources CONFIGURE_DEPENDS
  ${QX_VST3_SDK_DIR}/base/*.cpp
  ${QX_VST3_SDK_DIR}/pluginterfaces/*.cpp
  ${QX_VST3_SDK_DIR}/public.sdk/*.cpp)

add_library(qx_vst3sdk STATIC ${qx_sdk_sources}
  ${CMAKE_CURRENT_LIST_DIR}/../platform/sdk/missing_iids.cpp)
target_include_directories(qx_vst3sdk SYSTEM PUBLIC ${QX_VST3_SDK_DIR})
# The SDK insists on one of these; DEVELOPMENT turns on its assertions in debug builds.
target_compile_definitions(qx_vst3sdk PUBLIC
  $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
target_compile_options(qx_vst3sdk PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(qx_vst3sdk PUBLIC Threads::Threads)
