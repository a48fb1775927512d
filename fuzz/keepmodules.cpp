// The fuzzer keeps the coverage counters of every module it has seen, so
// a module the code under test frees must stay mapped: the spooler loads
// and frees the driver copies the installer put in the machine's driver
// folder, Portshare and Scanio are freed and loaded again. In a fuzz
// program no module is ever unloaded: this definition takes the place of
// the C library's for FreeLibrary. The corpus replay links it too, so
// both run the code alike (a module freed and loaded again keeps its
// state, as a module another program holds does).
extern "C" int dlclose(void*) { return 0; }
