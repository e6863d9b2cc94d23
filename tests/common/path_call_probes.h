// The ways to reach a file by its name that the path-call check must see, one a line: the probe's
// name, the call it makes as the check names it, and the spelling. Each probe is compiled alone
// into an object of its own (path_call_probe.cpp, which is given PROBE_CALL), where only its own
// spelling is used; path_calls_test.cpp reads the same table for the calls.
//   PROBE(name, "call", { body using path (QString), native (QByteArray) and bytes })
PROBE(new_qfile, "QFile::QFile", {
    auto* f = new QFile(path);
    const bool ok = f->size() > 0;
    delete f;
    return ok;
})
PROBE(qfile_rename, "QFile::rename", { return QFile::rename(path, path + "~"); })
PROBE(qfile_remove, "QFile::remove", { return QFile::remove(path); })
PROBE(qfile_open_with_permissions, "QFile::open", {
    QFile f(QString::fromUtf8(bytes));
    return f.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
})
PROBE(qdir_rename, "QDir::rename", { return QDir().rename(path, path + "~"); })
PROBE(copy_file, "std::filesystem::copy_file", { return std::filesystem::copy_file(native.toStdString(), native.toStdString() + "~"); })
PROBE(last_write_time, "std::filesystem::last_write_time", {
    std::error_code error;
    std::filesystem::last_write_time(native.toStdString(), std::filesystem::file_time_type::clock::now(), error);
    return !error;
})
PROBE(bare_open, "open", { return open(native.constData(), O_RDONLY) >= 0; })
PROBE(openat2_by_syscall, "syscall", {
    struct open_how how {};
    how.flags = O_RDONLY;
    return ::syscall(SYS_openat2, AT_FDCWD, native.constData(), &how, sizeof how) >= 0;
})
PROBE(creat, "creat", { return ::creat(native.constData(), 0600) >= 0; })
PROBE(unlink, "unlink", { return ::unlink(native.constData()) == 0; })
PROBE(std_rename, "rename", { return std::rename(native.constData(), (native + "~").constData()) == 0; })
PROBE(utimensat, "utimensat", { return ::utimensat(AT_FDCWD, native.constData(), nullptr, 0) == 0; })
PROBE(setxattr, "setxattr", { return ::setxattr(native.constData(), "user.q", "1", 1, 0) == 0; })
PROBE(mkstemps, "mkstemps", {
    QByteArray name = native + "XXXXXX.tif";
    return ::mkstemps(name.data(), 4) >= 0;
})
PROBE(opendir, "opendir", {
    DIR* folder = ::opendir(native.constData());
    return folder && ::closedir(folder) == 0;
})
PROBE(bind_to_a_path, "bind", {
    struct sockaddr_un at {};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, native.constData(), sizeof at.sun_path - 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
})
PROBE(temporary_file, "QTemporaryFile::QTemporaryFile", {
    QTemporaryFile f;
    return f.open();
})
PROBE(qsettings_set_path, "QSettings::setPath", {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    return true;
})
PROBE(sqlite_open, "sqlite3_open_v2", {
    sqlite3* db = nullptr;
    return sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
})
PROBE(popen, "popen", {
    FILE* p = popen(native.constData(), "r");
    return p && pclose(p) == 0;
})
PROBE(start_detached, "QProcess::startDetached", { return QProcess::startDetached(path); })
PROBE(open_url, "QDesktopServices::openUrl", { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
PROBE(dlsym, "dlsym", {
    void* self = ::dlopen(nullptr, RTLD_NOW);
    return self && ::dlsym(self, bytes.constData());
})
PROBE(qimage_path, "QImage::QImage", { return !QImage(path).isNull(); })
PROBE(qimage_tiff_data, "QImage::fromData", { return !QImage::fromData(bytes, "TIFF").isNull(); })
