// The player module's files, in place of emscripten's file system (the
// largest part of its JavaScript): the page puts whole files, read-only, in
// Module.vopFiles (a name to a Uint8Array), and the machine opens, reads and
// closes them through the few calls it makes. Anything else is refused.
mergeInto(LibraryManager.library, {
  $vopFiles: {open: {}, next: 3},
  $vopFileStat__deps: ['$vopFiles'],
  $vopFileStat: function(bytes, buf) {
    HEAPU8.fill(0, buf, buf + {{{ C_STRUCTS.stat.__size__ }}});
    // A regular file, read-only.
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_mode, '0x8124', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_nlink, '1', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_size, 'bytes.length', 'i64') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_blksize, '4096', 'i32') }}};
    return 0;
  },
  $vopFileNamed: function(path) {
    const files = Module['vopFiles'] || {};
    const name = UTF8ToString(path);
    return Object.prototype.hasOwnProperty.call(files, name) ? files[name] : null;
  },

  __syscall_open__deps: ['$vopFiles', '$vopFileNamed'],
  __syscall_open: function(path, flags, varargs) {
    const bytes = vopFileNamed(path);
    if (!bytes) return -{{{ cDefine('ENOENT') }}};
    // Only reading: a write or a creation has nowhere to go.
    if (flags & ({{{ cDefine('O_WRONLY') }}} | {{{ cDefine('O_RDWR') }}} | {{{ cDefine('O_CREAT') }}})) return -{{{ cDefine('EROFS') }}};
    const fd = vopFiles.next++;
    vopFiles.open[fd] = {bytes, at: 0};
    return fd;
  },
  __syscall_fstat64__deps: ['$vopFiles', '$vopFileStat'],
  __syscall_fstat64: function(fd, buf) {
    const file = vopFiles.open[fd];
    return file ? vopFileStat(file.bytes, buf) : -{{{ cDefine('EBADF') }}};
  },
  __syscall_stat64__deps: ['$vopFileNamed', '$vopFileStat'],
  __syscall_stat64: function(path, buf) {
    const bytes = vopFileNamed(path);
    return bytes ? vopFileStat(bytes, buf) : -{{{ cDefine('ENOENT') }}};
  },
  __syscall_fstatat64__deps: ['$vopFileNamed', '$vopFileStat'],
  __syscall_fstatat64: function(dirfd, path, buf, flags) {
    const bytes = vopFileNamed(path);
    return bytes ? vopFileStat(bytes, buf) : -{{{ cDefine('ENOENT') }}};
  },
  // The flags asked for and set (O_NONBLOCK) change nothing for a whole file.
  __syscall_fcntl64__deps: ['$vopFiles'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    return vopFiles.open[fd] ? 0 : -{{{ cDefine('EBADF') }}};
  },
  __syscall_ioctl: function(fd, op, varargs) {
    return -{{{ cDefine('ENOTTY') }}};
  },
  fd_read__deps: ['$vopFiles'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    const file = vopFiles.open[fd];
    if (!file) return {{{ cDefine('EBADF') }}};
    let total = 0;
    for (let i = 0; i < iovcnt; ++i) {
      const at = {{{ makeGetValue('iov', 'i * 8', 'i32') }}};
      const length = {{{ makeGetValue('iov', 'i * 8 + 4', 'i32') }}};
      const part = file.bytes.subarray(file.at, file.at + length);
      HEAPU8.set(part, at);
      file.at += part.length;
      total += part.length;
      if (part.length < length) break;
    }
    {{{ makeSetValue('pnum', 0, 'total', 'i32') }}};
    return 0;
  },
  fd_seek__deps: ['$vopFiles'],
  fd_seek: function(fd, {{{ defineI64Param('offset') }}}, whence, newOffset) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    const offset = offset_high * 0x100000000 + (offset_low >>> 0);
    const file = vopFiles.open[fd];
    if (!file) return {{{ cDefine('EBADF') }}};
    const base = whence === {{{ cDefine('SEEK_CUR') }}} ? file.at : whence === {{{ cDefine('SEEK_END') }}} ? file.bytes.length : 0;
    if (base + offset < 0) return {{{ cDefine('EINVAL') }}};
    file.at = base + offset;
    {{{ makeSetValue('newOffset', 0, 'file.at', 'i64') }}};
    return 0;
  },
  fd_close__deps: ['$vopFiles'],
  fd_close: function(fd) {
    if (!vopFiles.open[fd]) return {{{ cDefine('EBADF') }}};
    delete vopFiles.open[fd];
    return 0;
  },
});
