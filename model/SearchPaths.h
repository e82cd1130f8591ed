// Where units and include files are looked for, as the compiler and Lazarus say it:
// fpc.cfg's -Fu, -Fi and -d (with its #IFDEF lines and $fpctarget-like macros), and
// the search paths, defines and required packages of Lazarus projects and packages.
#pragma once

#include "model/Defines.h"

#include <string>
#include <vector>

namespace model {

struct TSearchPaths {
    std::vector<std::string> Units;    // folders, in the order they are searched
    std::vector<std::string> Includes;
    std::vector<std::string> Defines;  // "NAME" or "NAME=VALUE"
    std::vector<std::string> Undefines;
    std::vector<std::string> Packages; // required packages' names (a project's or package's)
    void Add(const TSearchPaths& more);
};

// The fpc.cfg the compiler reads: $PPC_CONFIG_PATH/fpc.cfg, ~/.fpc.cfg, /etc/fpc.cfg,
// the first that exists; "" when none does.
std::string FpcConfigFile();
// Reads an fpc.cfg and the files its #INCLUDE lines name (up to 8 deep). Folders
// that do not exist are left out; a "*" at a path's end stands for its subfolders.
TSearchPaths ReadFpcConfig(const std::string& path, const TTarget& target);

// Reads a Lazarus project (.lpi) or package (.lpk): OtherUnitFiles, IncludeFiles,
// the -Fu, -Fi, -d of its custom options, the folders of a package's files, and its
// required packages. Relative paths are taken from the file's folder; the macros
// $(TargetOS), $(TargetCPU), $(ProjPath)/$(PkgDir) and $(LazarusDir) are replaced
// (lazarusDir: "" when unknown), paths with other macros left out. Raises
// platform::EInOutError when the file cannot be read; a file that is no such XML
// gives empty paths.
TSearchPaths ReadLazarusFile(const std::string& path, const TTarget& target, const std::string& lazarusDir);

// The package a .lpk file declares ("LCLBase"); "" when it declares none.
std::string LazarusPackageName(const std::string& path);

} // namespace model
