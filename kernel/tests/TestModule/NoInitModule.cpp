// A module without the init export.
extern "C" __attribute__((visibility("default"))) int NotTheInitExport()
{
    return 1;
}
