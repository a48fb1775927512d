// The program that owns the test programs' precompiled GoogleTest and
// GoogleMock headers (tests/CMakeLists.txt); it is built, never run.
