// Links in the documentation: every relative link and image in README.md and the pages under
// docs/ names a file of the repository that exists, and a link to a heading (page.md#heading)
// names a heading the page has. Faults: a page or picture moved or renamed without its links, a
// picture never made or committed, a heading reworded under its anchor, a link that leaves the
// repository (which a fresh clone does not have).
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// The text a reader sees as prose: fenced blocks and inline code hold no links.
std::string without_code(const std::string &markdown) {
    static const std::regex fenced(R"(```[^\n]*\n[\s\S]*?```)");
    static const std::regex inline_code("`[^`\n]*`");
    return std::regex_replace(std::regex_replace(markdown, fenced, ""), inline_code, "");
}

// A heading's anchor as the hosting sites make it: lower case, spaces to hyphens, other
// punctuation dropped (and, here, every non-ASCII character); a repeated heading gets -1, -2, ...
std::set<std::string> anchors(const std::string &markdown) {
    static const std::regex heading(R"((^|\n)#{1,6}[ \t]+([^\n]*))");
    std::set<std::string> result;
    std::string text = std::regex_replace(markdown, std::regex(R"(```[^\n]*\n[\s\S]*?```)"), "");
    for (std::sregex_iterator it(text.begin(), text.end(), heading), end; it != end; ++it) {
        std::string slug;
        for (unsigned char c : (*it)[2].str()) {
            if (std::isalnum(c) && c < 0x80) {
                slug += static_cast<char>(std::tolower(c));
            } else if (c == ' ') {
                slug += '-';
            } else if (c == '-' || c == '_') {
                slug += static_cast<char>(c);
            }
        }
        std::string unique = slug;
        for (int n = 1; result.count(unique) != 0; n++) {
            unique = slug + "-" + std::to_string(n);
        }
        result.insert(unique);
    }
    return result;
}

// What is wrong with each relative link of the page at `page` inside the repository `root`.
std::vector<std::string> broken_links(const fs::path &root, const fs::path &page) {
    static const std::regex markdown_link(R"(\]\(\s*<?([^)\s>]+)>?(\s+"[^"]*")?\s*\))");
    static const std::regex html_link(R"re((src|href)="([^"]+)")re");
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    std::string text = without_code(vt::read_text(page.string()));
    std::vector<std::string> targets;
    for (std::sregex_iterator it(text.begin(), text.end(), markdown_link), end; it != end; ++it) {
        targets.push_back((*it)[1].str());
    }
    for (std::sregex_iterator it(text.begin(), text.end(), html_link), end; it != end; ++it) {
        targets.push_back((*it)[2].str());
    }
    std::vector<std::string> problems;
    const fs::path canonical_root = fs::weakly_canonical(root);
    for (const std::string &target : targets) {
        if (std::regex_search(target, scheme)) {
            continue; // a web address, not a file of ours
        }
        std::string path = target.substr(0, target.find('#'));
        std::string anchor =
            target.find('#') == std::string::npos ? "" : target.substr(target.find('#') + 1);
        fs::path file = path.empty() ? page : fs::weakly_canonical(page.parent_path() / path);
        auto [end, _] =
            std::mismatch(canonical_root.begin(), canonical_root.end(), file.begin(), file.end());
        if (end != canonical_root.end()) {
            problems.push_back(target + ": outside the repository");
        } else if (!fs::exists(file)) {
            problems.push_back(target + ": no such file");
        } else if (!anchor.empty() && (file.extension() != ".md" ||
                                       anchors(vt::read_text(file.string())).count(anchor) == 0)) {
            problems.push_back(target + ": no heading with that anchor");
        }
    }
    return problems;
}

std::vector<std::string> documentation_pages() {
    std::vector<std::string> pages = {"README.md"};
    for (const auto &entry : fs::recursive_directory_iterator(vt::source_dir() + "/docs")) {
        if (entry.is_regular_file() && entry.path().extension() == ".md") {
            pages.push_back(fs::relative(entry.path(), vt::source_dir()).string());
        }
    }
    return pages;
}

// The pages are listed when the test runs, so a page added since the build is checked too.
TEST(DocumentationLinks, EveryRelativeLinkAndImageInTheReadmeAndTheDocsResolves) {
    fs::path root = vt::source_dir();
    std::vector<std::string> pages = documentation_pages();
    EXPECT_GT(pages.size(), 1u) << "no pages under docs/";
    for (const std::string &page : pages) {
        std::vector<std::string> problems = broken_links(root, root / page);
        EXPECT_TRUE(problems.empty()) << page << ":\n  " << testing::PrintToString(problems);
    }
}

// The checker on a small tree of its own, so that each kind of broken link is seen to fail and
// the forms the pages use are seen to pass.
TEST(DocumentationLinks, TheCheckerFindsEachKindOfBrokenLinkAndPassesGoodOnes) {
    fs::path scratch = vt::make_temp_dir("docs-links"), root = scratch / "repository";
    fs::create_directories(root / "docs" / "gallery");
    // A file beside the repository: there, but not in a fresh clone.
    vt::write_file((scratch / "outside.md").string(), "# Outside\n");
    vt::write_file((root / "docs" / "gallery" / "a.png").string(), "png");
    vt::write_file((root / "docs" / "page.md").string(),
                   "# A page\n\n## The `make` commands, briefly\n\n## Notes\n\n## Notes\n");
    struct Case {
        const char *link;
        bool broken;
    } cases[] = {
        {"[page](docs/page.md)", false},
        {"![a](docs/gallery/a.png)", false},
        {"![a](docs/gallery/a.png \"a title\")", false},
        {"<img src=\"docs/gallery/a.png\">", false},
        {"[heading](docs/page.md#the-make-commands-briefly)", false},
        {"[second notes](docs/page.md#notes-1)", false},
        {"[here](#the-root)", false},
        {"[web](https://example.org/missing.md)", false},
        {"`[code](missing.md)` and\n```\n[fenced](missing.md)\n```", false},
        {"[moved](docs/old.md)", true},
        {"![never made](docs/gallery/b.png)", true},
        {"<img src=\"docs/gallery/b.png\">", true},
        {"[reworded](docs/page.md#the-commands)", true},
        {"[third notes](docs/page.md#notes-2)", true},
        {"[here](#elsewhere)", true},
        {"[escaping](../outside.md)", true},
        {"[anchor into a picture](docs/gallery/a.png#x)", true},
    };
    for (const Case &c : cases) {
        vt::write_file((root / "README.md").string(),
                       std::string("# The root\n\n") + c.link + "\n");
        std::vector<std::string> problems = broken_links(root, root / "README.md");
        EXPECT_EQ(!problems.empty(), c.broken)
            << c.link << ": " << testing::PrintToString(problems);
    }
    fs::remove_all(scratch);
}

} // namespace
