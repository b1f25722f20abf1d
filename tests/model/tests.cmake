# The tool against the independent model of the formula language: checksums
# of generated formulas over generated files, and the records after the
# rewriting passes for formulas of the whole language.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET revcheck_tool)
  if(WIN32)
    # The build's own Wine wrapper (wine-run, or wine64-run for 64-bit Windows).
    set(model_command ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_tool.py
        $<TARGET_FILE:revcheck_tool> --emulator ${CMAKE_CROSSCOMPILING_EMULATOR} --count 150)
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    # The emulated builds' tool under qemu.
    set(model_command ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_tool.py
        $<TARGET_FILE:revcheck_tool> --emulator ${CMAKE_CROSSCOMPILING_EMULATOR} --count 400)
  else()
    set(model_command ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_tool.py
        $<TARGET_FILE:revcheck_tool> --count 2000)
  endif()
  add_test(NAME tool_matches_model
           COMMAND ${model_command} --seed 20261221 --workdir ${CMAKE_BINARY_DIR}/model-check)
  set_tests_properties(tool_matches_model PROPERTIES TIMEOUT 900)
endif()
