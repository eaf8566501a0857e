#pragma once

#include <map>
#include <ostream>
#include <string>

/// Named settings of four types, each type in a table of its own: a name may be in several tables
/// at once. The file form is the listing that print() writes:
///
///   string:
///   player:Ada
///   double:
///   volume:0.8
///   int:
///   width:640
///   bool:
///   fullscreen:1
class SimpleConfig {
public:
    SimpleConfig() = default;

    /// Lists the store on standard output, doubles with 6 significant digits.
    void print() const;

    /// Replaces the store with the file's settings. A missing file raises EngineError when
    /// mustExist is set and otherwise leaves the store as it is and returns false. A malformed file
    /// raises EngineError naming the file and line, and leaves the store as it was.
    bool loadFile(const char* fileName, bool mustExist);
    /// Writes the listing with doubles in full precision, replacing the file in one step so that a
    /// crash leaves either the old file or the new one. A file in the per-user folder
    /// (FileUtil::getFullPath(FileUtil::APP_DATA_FOLDER, name)) gets its missing folders made first,
    /// for the user alone, as on a first run. A symbolic link is followed: the file it
    /// leads to is replaced and the link stays. Settings the listing cannot carry (a name holding
    /// ':' or a line break, a text holding a line break, an empty text named "double", which would
    /// read back as the heading) raise EngineError before anything is written.
    void saveFile(const char* fileName) const;

    void setString(const std::string& name, const std::string& value);
    void setDouble(const std::string& name, double value);
    void setInt(const std::string& name, int value);
    void setBool(const std::string& name, bool value);

    /// The stored value, or fallback when the table has no such name.
    std::string getString(const std::string& name, const std::string& fallback = "") const;
    double getDouble(const std::string& name, double fallback = 0.0) const;
    int getInt(const std::string& name, int fallback = 0) const;
    bool getBool(const std::string& name, bool fallback = false) const;

    /// Each returns whether the name was there.
    bool removeString(const std::string& name);
    bool removeDouble(const std::string& name);
    bool removeInt(const std::string& name);
    bool removeBool(const std::string& name);

    bool operator==(const SimpleConfig&) const = default;

private:
    void write(std::ostream& out, bool exactDoubles) const;

    std::map<std::string, std::string> m_strings;
    std::map<std::string, double> m_doubles;
    std::map<std::string, int> m_ints;
    std::map<std::string, bool> m_bools;
};
