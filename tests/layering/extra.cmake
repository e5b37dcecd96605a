# The one-way layering of the program's folders, checked on the source tree, and the checker shown
# to refuse an upward include.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layering.NoFolderIncludesAFolderAboveIt
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check_layers ${CMAKE_SOURCE_DIR})
add_test(NAME layering.AnUpwardIncludeIsRefused
         COMMAND /bin/bash ${CMAKE_CURRENT_LIST_DIR}/upward_include.sh ${CMAKE_SOURCE_DIR}/tools/check_layers)
# Every write into the console's output, the log file, the printer and the file channels goes
# through the held-write helper; the checker shown to refuse one that does not.
add_test(NAME layering.EveryConsoleWriteGoesThroughTheHeldWriteHelper
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check_held_writes ${CMAKE_SOURCE_DIR})
add_test(NAME layering.AWriteOutsideTheHeldWriteHelperIsRefused
         COMMAND /bin/bash ${CMAKE_CURRENT_LIST_DIR}/unheld_write.sh ${CMAKE_SOURCE_DIR}/tools/check_held_writes)
