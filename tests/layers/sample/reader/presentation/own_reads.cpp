// Looks at a file itself instead of through the foundation; ReadableFile::open(path) is fine.
bool present(const char* path)
{
    struct stat status { };
    return ::lstat(path, &status) == 0 && ReadableFile::open(path);
}
