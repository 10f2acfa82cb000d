/*
 * Builds the Lua state a script runs in and decides what the script can reach from it.
 * scriptNewState ties Lua's allocations to a ScriptMemory count; scriptOpenSandbox must then run
 * on that state before the script does, since it also creates the registry table that require
 * keeps its modules in. A module goes from a checked name to a bounded read, then is compiled, run
 * and cached. scriptModuleFiles applies the same name check to list the folder's modules from
 * outside Lua.
 */
#include "tools/script/script_sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lua.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "driver/files.h"
#include "tools/script/frames_script.h"
#include "tools/script/script_binding.h"

namespace {

// Lua allocates, resizes and frees through this one function. The count changes only once the
// block has, so after a refusal the old block and its count both still hold.
void* allocate(void* user, void* block, size_t old, size_t size) {
    ScriptMemory& memory = *static_cast<ScriptMemory*>(user);
    if (!block) old = 0;  // old then tells the kind of object, not a size
    if (size == 0) {
        std::free(block);
        memory.used -= old;
        return nullptr;
    }
    const size_t most = memory.limit + (memory.inVop ? kVopReserve : 0);
    // Only growth is tested, as Lua relies on shrinking not to fail. With a limit of 100 and 90
    // used, growing a block from 20 to 30 passes, to 31 is refused.
    if (size > old && memory.used + (size - old) > most) return nullptr;
    void* moved = std::realloc(block, size);
    if (moved) memory.used = memory.used - old + size;
    return moved;
}

int print(lua_State* L, ScriptRunner&) {
    const int count = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) line += '\t';
        line += scriptShown(L, i, false);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

int clock(lua_State* L, ScriptRunner&) {
    lua_pushnumber(L, double(std::clock()) / CLOCKS_PER_SEC);
    return 1;
}

// Text only: a precompiled chunk can break the interpreter's invariants.
int loadText(lua_State* L, ScriptRunner&) {
    size_t length = 0;
    const char* chunk = argString(L, 1, &length);
    const char* name = argOptString(L, 2, chunk);
    if (luaL_loadbufferx(L, chunk, length, name, "t") != LUA_OK) {
        // The error message is already on top; nil goes under it, so the script gets nil and the
        // message.
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    // The fourth argument becomes the chunk's first upvalue, its _ENV. lua_setupvalue pops the
    // value only on success, hence the pop otherwise, which leaves the chunk on top to be
    // returned.
    if (!lua_isnoneornil(L, 4)) {
        lua_pushvalue(L, 4);
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
}

// A module's text: a regular file of the folder itself, not a link's target.
// False with the reason: an errno value (ELOOP for a link), kFileNotRegular
// or kFileTooLarge.
bool readModule(const std::string& path, std::string& text, int& error) {
    // O_NOFOLLOW makes opening a link fail with ELOOP, which require reports in its own words.
    const int fd = fileOpenRegular(path.c_str(), O_RDONLY | O_NOFOLLOW, &error);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > off_t(kScriptFileLimit)) {
        error = kFileTooLarge;
        ::close(fd);
        return false;
    }
    // One byte more than the size tells a file that grew.
    text.resize(size_t(st.st_size) + 1);
    text.resize(fileReadFully(fd, text.data(), text.size()));
    ::close(fd);
    // A file of exactly 4194304 bytes passes the first check; if it grew since, the read returns
    // 4194305 and is refused here.
    if (text.size() <= kScriptFileLimit) return true;
    error = kFileTooLarge;
    return false;
}

// Modules of the script's own folder only, by a plain name.
// A module's name: letters, digits and _, so that it names a file of the
// script's folder and no other place.
bool moduleName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

int require(lua_State* L, ScriptRunner& r) {
    const std::string name = argName(L, 1, "require");
    if (!moduleName(name))
        scriptRaisef(L, "require: '%s' is not a module of the script's folder (letters, digits, _)", name.c_str());
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_modules");
    // The test is for nil, so a module that returned false also counts as loaded and is not run
    // again.
    if (scriptRawField(L, -1, name.c_str()) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    const std::string path = r.folder + name + ".lua";
    std::string text;
    int error = 0;
    if (!readModule(path, text, error)) {
        if (error == ELOOP)
            scriptRaisef(L, "require: '%s' is a link: a module is a file of the script's folder itself", path.c_str());
        scriptRaisef(L, "require: cannot read '%s': %s", path.c_str(),
                     error == kFileTooLarge ? "too large" : fileErrorText(error));
    }
    if (luaL_loadbufferx(L, text.data(), text.size(), ("@" + name + ".lua").c_str(), "t") != LUA_OK ||
        scriptProtectedCall(L, r, 0, 1) != LUA_OK)
        throw ScriptRaised{};
    // A nil in the table would read as not loaded, so true stands in for it.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushstring(L, name.c_str());
    lua_pushvalue(L, -2);
    // The stack holds the module table, the value, the name and the value's copy, so the table is
    // at -4; the value is left on top as the result.
    lua_rawset(L, -4);
    return 1;
}

const luaL_Reg kGlobals[] = {
    {"load", scriptGuarded<loadText>},
    {"print", scriptGuarded<print>},
    {"require", scriptGuarded<require>},
    {nullptr, nullptr},
};

const luaL_Reg kOs[] = {{"clock", scriptGuarded<clock>}, {nullptr, nullptr}};

}  // namespace

lua_State* scriptNewState(ScriptMemory& memory) { return lua_newstate(allocate, &memory); }

void scriptOpenSandbox(lua_State* L, ScriptRunner& r, const luaL_Reg* tests) {
    const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},
                                  {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_MATHLIBNAME, luaopen_math},
                                  {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    // The base library brings these two in, and they would open any path.
    for (const char* name : {"dofile", "loadfile"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_pushglobaltable(L);
    // Set after the base library is opened, or its own load and print would replace these.
    scriptSetFunctions(L, kGlobals, r);
    scriptSetFunctions(L, tests, r);
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    scriptSetFunctions(L, kOs, r);
    lua_setglobal(L, "os");
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_modules");
}

std::vector<std::string> scriptModuleFiles(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The slash is kept so that names can be appended: "tests/a.lua" gives "tests/", "a.lua" gives
    // "./".
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test drops a bare ".lua" and keeps the subtraction from wrapping.
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".lua") != 0) continue;
        if (moduleName(std::string_view(name).substr(0, name.size() - 4))) files.push_back(folder + name);
    }
    ::closedir(dir);
    return files;
}
