// A shared object that is not an automation server: it lacks the exports.
extern "C" int notAServer() { return 42; }
