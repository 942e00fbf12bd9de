# Compile flags shared by every target.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(QZ_SANITIZE AND QZ_SANITIZE_THREAD)
  message(FATAL_ERROR "QZ_SANITIZE and QZ_SANITIZE_THREAD cannot be combined")
endif()
if(QZ_FUZZ AND (QZ_SANITIZE OR QZ_SANITIZE_THREAD))
  message(FATAL_ERROR "QZ_FUZZ brings its own sanitizers: leave QZ_SANITIZE and QZ_SANITIZE_THREAD off")
endif()

if(QZ_FUZZ)
  # Fuzz build (clang): every unit carries libFuzzer's coverage hooks and AddressSanitizer and
  # UndefinedBehaviorSanitizer; the fuzz targets add libFuzzer itself (fuzz/CMakeLists.txt).
  set(QZ_SANITIZE_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
  add_compile_options(${QZ_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
elseif(QZ_SANITIZE_THREAD)
  set(QZ_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${QZ_SANITIZE_FLAGS})
  add_link_options(-fsanitize=thread)
elseif(QZ_SANITIZE)
  set(QZ_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
  add_compile_options(${QZ_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# Narrow text in the engine and the game is Shift-JIS: the sources are UTF-8 and the
# compiler turns their string literals into code page 932. Targets that hold such text link
# this target; nothing else gets the options.
add_library(qz_shift_jis INTERFACE)
if(QZ_FUZZ)
  # clang knows no execution character set but UTF-8, so in the fuzz build the texts stay
  # UTF-8. The fuzz targets check memory safety and decoding, not the wording of messages.
else()
  target_compile_options(qz_shift_jis INTERFACE -finput-charset=UTF-8 -fexec-charset=CP932)
endif()

# LeakSanitizer: allocations that live until the process ends in system libraries we do
# not control are not our leaks. Every program of a sanitizer build carries the list, so a
# game started by hand ends as cleanly as one started by the tests.
function(qz_add_leak_suppressions)
  if(NOT QZ_SANITIZE)
    return()
  endif()
  set(source ${PROJECT_SOURCE_DIR}/cmake/sanitize/QzLeakSuppressions.cpp)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${source})
      endif()
    endforeach()
  endwhile()
endfunction()
