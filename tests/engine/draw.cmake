k3820_test(engine_draw_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/draw_test.cpp LIBS k3820_engine)
