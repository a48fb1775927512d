// A tiny loadable module for the module-loader tests.
extern "C" int SampleAnswer() { return 42; }
