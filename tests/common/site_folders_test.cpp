// Which folders the site keeps documents in: the data folder (as the year and month make it),
// the folders listed in the server settings, by text or by the folder a path leads to.

#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/site_folders.h"
#include "tests/support/installation.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct SiteOnDisk {
    SiteOnDisk()
    {
        for (const char* folder : {"data", "data/2014", "data/2014_05", "data/_05", "data/sub", "moved", "moved2", "private",
                                   "server"})
            QDir().mkpath(inst.path(folder));
        QFile::link(inst.path("private"), inst.path("data/to-private"));
        QFile::link(inst.path("moved"), inst.path("alias"));
        g.IniFile = inst.writeFile("Quorva.ini", "[Info]\r\nDataDir=" + inst.path("data/").toUtf8() + "\r\n");
        g.ServerIniFile = inst.writeFile("server/Quorva.ini", "[Info]\r\nFolder1=" + inst.path("private").toUtf8()
                                                                  + "\r\n[Document Folders]\r\nArchive=" + inst.path("moved").toUtf8()
                                                                  + "\r\n");
    }
    Installation inst;
};

} // namespace

TEST(SiteFolders, ARowFolderIsTheSitesOnlyWhereItLeadsToOneOfItsFolders)
{
    SiteOnDisk site;
    const struct {
        const char* folder;   // inside the installation; "" for none
        bool site;
    } cases[] = {
        {"data/", true},
        {"data", true},
        {"data//", true},
        {"data/./", true},
        {"data/2014", true},
        {"data/2014_05/", true},
        {"data/_05", true},
        {"moved", true},
        {"moved/", true},
        {"alias", true},             // the user's own link to a listed folder
        {"data/sub/..", true},
        {"private", false},          // listed in another section only
        {"data/../private", false},
        {"data/to-private", false},  // a link in the data folder
        {"data/to-private/", false},
        {"data/2014_05/../../private", false},
        {"data/sub", false},         // below the data folder, never listed
        {"moved2", false},           // a listed folder's name and more
        {"DATA/", false},            // another folder on this system
        {"data/2014x", false},
        {"data\\", false},         // a file of it would be "data\\TR....TIF" in the folder above
        {"moved\\", false},
        {"data/2014\\", false},
        {"nowhere", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mdlCommon::IsSiteFolder(site.inst.path(c.folder)), c.site) << c.folder;
    EXPECT_FALSE(mdlCommon::IsSiteFolder(""));
    EXPECT_FALSE(mdlCommon::IsSiteFolder("  "));
    EXPECT_FALSE(mdlCommon::IsSiteFolder("/"));
    EXPECT_TRUE(mdlCommon::ForeignFolderText(6, site.inst.path("private")).startsWith(
        "The folder " + site.inst.path("private") + " of image 6 is not a folder this site keeps documents in"));
    // The folder the run stores in counts, as the start made it.
    g.DataDir = site.inst.path("moved2/");
    EXPECT_TRUE(mdlCommon::IsSiteFolder(site.inst.path("moved2")));
}

TEST(SiteFolders, AFolderListedOnceStaysTheSitesAndAFileThatTakesNoWriteListsNothing)
{
    SiteOnDisk site;
    const QString target = site.inst.path("private/");
    ASSERT_FALSE(mdlCommon::IsSiteFolder(target));
    QString why;
    ASSERT_TRUE(mdlCommon::AddSiteFolder(target, &why)) << why.toStdString();
    EXPECT_TRUE(mdlCommon::IsSiteFolder(site.inst.path("private")));
    EXPECT_TRUE(mdlCommon::AddSiteFolder(site.inst.path("private"), &why)) << "listed already";
    const QString text = QString::fromUtf8(Installation::readFile(g.ServerIniFile));
    EXPECT_EQ(text.count(site.inst.path("private")), 2) << "the other section's key and one listing: " << text.toStdString();
    EXPECT_TRUE(text.contains("Archive=" + site.inst.path("moved"))) << "what was listed stays";

    const QString other = site.inst.path("data/sub");
    QFile::setPermissions(g.ServerIniFile, QFile::ReadOwner);
    const bool refused = !mdlCommon::AddSiteFolder(other, &why);
    QFile::setPermissions(g.ServerIniFile, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(why.contains(g.ServerIniFile)) << why.toStdString();
    EXPECT_FALSE(mdlCommon::IsSiteFolder(other));
    EXPECT_FALSE(mdlCommon::AddSiteFolder("", &why));
}
