# The environment a Python process needs to load this build's libvantor: with the sanitizers,
# their run-time libraries must be in the process before the instrumented library is.
set(KV_PYTHON_ENV "")
if(KV_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE kv_asan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE kv_ubsan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Python's own allocations are not the kit's to check for leaks.
  set(KV_PYTHON_ENV "LD_PRELOAD=${kv_asan}:${kv_ubsan};ASAN_OPTIONS=detect_leaks=0")
endif()
