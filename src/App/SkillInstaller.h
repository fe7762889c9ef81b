#pragma once

#include "Platform/EmbeddedFile.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace quorvane {

// Copies the agent skill shipped with the app into the folders where coding agents look for
// skills, and tells whether those copies are current.
class SkillInstaller {
public:
    // Why an installation stopped, as one sentence.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The skill compiled into the app: its files by path relative to the skill folder.
    static const std::vector<EmbeddedFile>& shippedSkill();

    explicit SkillInstaller(const std::filesystem::path& home,
                            std::vector<EmbeddedFile> shipped = shippedSkill());

    // ~/.agents/skills/quorvane and ~/.claude/skills/quorvane, in this order.
    const std::vector<std::filesystem::path>& skillFolders() const { return folders_; }

    // Whether every shipped file is present, with the same bytes, in both folders. Files that
    // exist only in a copy are not looked at. Never fails: any error means not current.
    bool skillIsCurrent() const;

    // Replaces each folder, in order, by a fresh copy of the shipped skill. The copy is made
    // beside the folder and swapped in by one rename, so a failed copy leaves the old one in
    // place. Throws Failure at the first folder that fails; the folders before it keep their
    // new copy, the later ones are left as they were.
    void installSkill() const;

private:
    void installInto(const std::filesystem::path& folder) const;

    std::vector<std::filesystem::path> folders_;
    std::vector<EmbeddedFile> shipped_;
};

} // namespace quorvane
