#pragma once

namespace zelmo {

class MyApp;
class PageRegistry;

// The account area's pages: the profile, its editor (and, as they land, the reputation page and
// other users' profiles). Each page that needs a profile container gets a new one, loading.
void registerProfilePages(PageRegistry& pages, MyApp& app);

}  // namespace zelmo
