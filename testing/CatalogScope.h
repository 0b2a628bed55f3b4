// For tests: a German catalogue of a private text domain, in a folder of the test's own and searched after the
// program's domains while the scope lasts; the domains and the language in use are put back at its end.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gettext/Gettext.h"
#include "testing/TestSupport.h"

namespace vxtest {

class TCatalogScope {
  public:
    TCatalogScope(const std::string& lDomain, const std::vector<std::pair<std::string, std::string>>& lMessages)
        : FDomains(DefaultGettextInstance().GetTextDomains()),
          FLanguage(DefaultGettextInstance().GetCurrentLanguage()) {
        const std::string folder = FHome.Path() + "/de/LC_MESSAGES";
        std::filesystem::create_directories(folder);
        {
            std::ofstream po(folder + "/" + lDomain + ".po");
            po << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
            for (const auto& [id, text] : lMessages)
                po << "msgid \"" << id << "\"\nmsgstr \"" << text << "\"\n\n";
        }
        std::string output;
        EXPECT_EQ(RunCommand({"msgfmt", "-o", folder + "/" + lDomain + ".mo", folder + "/" + lDomain + ".po"}, &output),
                  0)
            << output;
        std::vector<String> domains = FDomains;
        domains.push_back(UTF8Decode(lDomain));
        DefaultGettextInstance().BindTextDomain(UTF8Decode(lDomain), UTF8Decode(FHome.Path()));
        DefaultGettextInstance().TextDomain(domains);
    }
    ~TCatalogScope() {
        DefaultGettextInstance().TextDomain(FDomains);
        DefaultGettextInstance().UseLanguage(FLanguage);
    }
    TCatalogScope(const TCatalogScope&) = delete;
    TCatalogScope& operator=(const TCatalogScope&) = delete;
    void UseLanguage(const String& lCode) { DefaultGettextInstance().UseLanguage(lCode); }

  private:
    TempDir FHome;
    std::vector<String> FDomains;
    String FLanguage;
};

} // namespace vxtest
