// A shared object that carries a class table but none of the entry points: a
// file a host must refuse as a plug-in.
__attribute__((section("ktxres_classes_1"), used)) const char kClasses[] =
    "Library=NOT_A_PLUGIN\n"
    "DDDataModel={6F1E2A30-5E08-4C01-B102-4B54584C5630}\n"
    "KernelInformation={6F1E2A31-5E08-4C01-B102-4B54584C5630}\n";

extern "C" int NotAnEntryPoint() { return 42; }
