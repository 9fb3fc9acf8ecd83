// The generic attribute procedure of a collection. Every computation installs
// a fresh member list, so computing a collection again never accumulates
// members.
#include <string>

#include "relations/collection_description.h"

namespace relations {

host::CollectionItemPtr ComputeCollection(const Collection& collection, const host::KernelPtr&,
                                          const host::ComponentModelPtr& model, host::CollectionItemPtr& item) {
  using host::Require;
  host::CollectionItem& target = *Require(item, "CollectionItem");
  host::ObjectFactory& factory = Require(model, "ComponentModel")->Factory();
  if (collection.label.data() != nullptr) target.Label(std::string(collection.label));
  auto members = Require(factory.CreateCollectionMemberList(), "CollectionMemberList");
  target.Members(members);
  for (const MemberRow& row : collection.members) {
    auto member = Require(factory.CreateCollectionMember(), "CollectionMember");
    member->Name(std::string(row.name));
    auto reference = Require(factory.CreateItemRef(), "ItemRef");
    reference->Assign(std::string(row.variable), host::ItemKind::Variable);
    member->Reference(reference);
    member->Description(std::string(row.description));
    member->Help(std::string(row.help));
    members->Append(member);
  }
  return item;
}

}  // namespace relations
