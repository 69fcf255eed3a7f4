/*
 * Describes component classes as data, so that their fields and operations can be found by name,
 * turned into Values and back, copied and searched for references. Declarations link themselves
 * into a list, and a Registry lookup that misses runs the matching ones and then looks again, so a
 * class is described on first need. Events, call_op, copy_fields and for_each_ref start from the
 * ClassInfo found this way and reach the component through its type-erased functions.
 */
#include "platform/reflect.h"

#include <cstdio>

#include "platform/log.h"
#include "platform/object.h"

namespace platform {

namespace detail {

ObjectRef Traits<ObjectRef>::object_ref_of(const Component& c) {
  return c.object_ref();
}

Value Traits<Event>::read(const Event& e) {
  ValueList out;
  for (const Binding& b : e.bindings) {
    out.push_back(Value(ValueRecord{
        {"target", b.target ? Value(b.target) : Value()}, {"op", Value(b.op)}, {"args", Value(b.args)}}));
  }
  return Value(std::move(out));
}

bool Traits<Event>::write(Event& t, const Value& v, std::string* why) {
  auto* list = v.as<ValueList>();
  if (!list) return mismatch(why, "a list of bindings", v);
  // Collected aside and moved in only after the last entry passes, so a bad entry leaves the event
  // as it was. A key left out keeps the Binding's default, and a repeated key takes its last
  // value.
  std::vector<Binding> bindings;
  for (const Value& entry : *list) {
    auto* rec = entry.as<ValueRecord>();
    if (!rec) return mismatch(why, "a binding", entry);
    Binding b;
    for (const auto& [key, value] : *rec) {
      if (key == "target" && value.as<ComponentRef>()) {
        b.target = *value.as<ComponentRef>();
      } else if (key == "op" && value.as<std::string>()) {
        b.op = *value.as<std::string>();
      } else if (key == "args" && value.as<ValueList>()) {
        b.args = *value.as<ValueList>();
      } else {
        if (why)
          *why = "a binding has target (a component), op (a name) and args (a list); bad \"" + key + "\"";
        return false;
      }
    }
    bindings.push_back(std::move(b));
  }
  t.bindings = std::move(bindings);
  return true;
}

}  // namespace detail

// depth_ counts the raises of this event now on the stack, and cut_ marks a chain being abandoned.
// At kMaxDepth the innermost raise sets cut_ and returns without counting itself; each outer raise
// then breaks out of its loop, and the outermost, taking depth_ from 1 to 0, clears cut_ for the
// next raise.
void Event::raise_listeners(const Value& value) const {
  if (cut_) return;
  if (depth_ >= kMaxDepth) {
    cut_ = true;
    for (const Binding& b : bindings) {
      if (Component* target = b.target.get()) {
        const ClassInfo* info = Registry::instance().of(*target);
        target->log().error("Listeners are raised more than " + std::to_string(kMaxDepth) +
                            " deep (does one raise its own list?); " + (info ? info->name : "?") + "." +
                            b.op + " on \"" + target->object().name() +
                            "\" and the rest of the chain are not called");
        break;
      }
    }
    return;
  }
  ++depth_;
  // Copy: a listener may change the list it is called from.
  const std::vector<Binding> bindings_now = bindings;
  for (const Binding& b : bindings_now) {
    if (cut_) break;
    // Looked up at its turn, since an earlier binding may have destroyed the component; a gone
    // target or an unknown operation is passed over without a log line.
    Component* target = b.target.get();
    if (!target) continue;
    const ClassInfo* info = Registry::instance().of(*target);
    const OpInfo* op = info ? info->op(b.op) : nullptr;
    if (!op) continue;
    std::string why;
    // The raised value is passed only where the binding brings no arguments and the operation
    // takes exactly one. With 0.5 raised, empty args become [0.5], args [3] stay [3], and empty
    // args for an operation of two parameters stay empty.
    const bool pass_value = b.args.empty() && op->params.size() == 1 && !value.empty();
    if (!op->call(target, pass_value ? ValueList{value} : b.args, &why)) {
      target->log().error("Binding " + info->name + "." + b.op + " failed: " + why);
    }
  }
  // Copied after the bindings have run, so a listener that one of them adds is called in this
  // raise; one added by a listener waits for the next.
  const auto listeners_now = listeners_;
  for (const auto& l : listeners_now) {
    if (cut_) break;
    l(value);
  }
  if (--depth_ == 0) cut_ = false;
}

const MemberInfo* TypeInfo::member(std::string_view n) const {
  for (const auto& m : members) {
    if (same_name(m.name, n)) return &m;
  }
  return nullptr;
}

const MemberInfo* ClassInfo::field(std::string_view n) const {
  for (const auto& f : fields) {
    if (same_name(f.name, n)) return &f;
  }
  return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
  for (const auto& o : ops) {
    if (same_name(o.name, n)) return &o;
  }
  return nullptr;
}

const ClassInfo::Static* ClassInfo::static_field(std::string_view n) const {
  for (const auto& s : statics) {
    if (same_name(s.name, n)) return &s;
  }
  return nullptr;
}

namespace {
// The declarations made before main, newest first. Constant-initialised, so that it is empty before
// the first declaration in any order of initialisation.
constinit Declaration* declared = nullptr;
}  // namespace

// next_ takes the old head before the body replaces it. The list holds raw pointers, so a
// declaration must outlive the lookups.
Declaration::Declaration(const char* name, const std::type_info& type, bool service, void (*define)())
    : name_(name), type_(&type), service_(service), define_(define), next_(declared) {
  declared = this;
}

Registry& Registry::instance() {
  // Never destroyed: tearing the tables down at exit would only cost the exit its time.
  static Registry& registry = *new Registry;
  return registry;
}

// Runs every matching declaration not yet run and tells whether there was one, so that callers
// search again only then. Callers hold mutex_ during define_, and add and add_service lock it too,
// so a define function that calls them needs a mutex its own thread can lock again.
template <class Wanted>
bool Registry::define(bool services, Wanted wanted) const {
  bool defined = false;
  for (Declaration* d = declared; d; d = d->next_) {
    if (d->defined_ || d->service_ != services || !wanted(*d)) continue;
    // Marked before the call, so that a lookup made inside define_ does not start the same
    // definition again.
    d->defined_ = true;
    d->define_();
    defined = true;
  }
  return defined;
}

// by_type_ borrows what classes_ owns. Moving the unique_ptr leaves the ClassInfo at its address,
// so the pointers stay good as the tables grow.
ClassInfo& Registry::add(ClassInfo info) {
  const std::lock_guard lock(mutex_);
  auto owned = std::make_unique<ClassInfo>(std::move(info));
  ClassInfo& ref = *owned;
  by_type_[ref.type] = &ref;
  classes_[ref.name] = std::move(owned);
  return ref;
}

ClassInfo& Registry::add_service(ClassInfo info) {
  const std::lock_guard lock(mutex_);
  auto owned = std::make_unique<ClassInfo>(std::move(info));
  ClassInfo& ref = *owned;
  services_[ref.name] = std::move(owned);
  return ref;
}

const ClassInfo* Registry::find(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  auto it = classes_.find(name);
  if (it == classes_.end() && define(false, [&](const Declaration& d) { return d.name_ == name; }))
    it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second.get();
}

const ClassInfo* Registry::find(std::type_index type) const {
  const std::lock_guard lock(mutex_);
  auto it = by_type_.find(type);
  if (it == by_type_.end() && define(false, [&](const Declaration& d) { return type == *d.type_; }))
    it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::service(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  auto it = services_.find(name);
  if (it == services_.end() && define(true, [&](const Declaration& d) { return d.name_ == name; }))
    it = services_.find(name);
  return it == services_.end() ? nullptr : it->second.get();
}

std::vector<const ClassInfo*> Registry::classes() const {
  const std::lock_guard lock(mutex_);
  // Has to come before the loop, as it may add to the table being walked; it also brings in
  // classes not looked up so far.
  define(false, [](const Declaration&) { return true; });
  std::vector<const ClassInfo*> all;
  for (const auto& [name, info] : classes_) all.push_back(info.get());
  return all;
}

std::vector<const ClassInfo*> Registry::services() const {
  const std::lock_guard lock(mutex_);
  define(true, [](const Declaration&) { return true; });
  std::vector<const ClassInfo*> all;
  for (const auto& [name, info] : services_) all.push_back(info.get());
  return all;
}

bool call_op(Component& target, std::string_view op, const ValueList& args, std::string* why) {
  const ClassInfo* info = Registry::instance().of(target);
  if (!info) {
    if (why) *why = "the component's class is not registered";
    return false;
  }
  const OpInfo* o = info->op(op);
  if (!o) {
    if (why) *why = info->name + " has no operation \"" + std::string(op) + "\"";
    return false;
  }
  return o->call(&target, args, why);
}

void copy_fields(const Component& from, Component& to) {
  const ClassInfo* info = Registry::instance().of(from);
  // Accessors take an untyped pointer to the class they were made for, so both components must
  // have the same dynamic type; otherwise nothing is copied.
  if (!info || typeid(from) != typeid(to)) return;
  for (const MemberInfo& f : info->fields) {
    void* src = f.access(const_cast<Component*>(&from));
    // References are copied as they are: a field naming an object names the same one in the copy,
    // until for_each_ref is used to redirect it.
    f.type->write(f.access(&to), f.type->read(src), nullptr);
  }
}

namespace {
// Descends through lists and records until it meets references: for a list of records holding an
// object reference, from element to member to visit. The Id is handed over in place, so the
// visitor can redirect it, and the kind tells which slot table it belongs to.
void visit_refs(const TypeInfo& type, void* p, const std::function<void(Id&, Kind)>& visit) {
  switch (type.kind) {
    case Kind::object:
    case Kind::component:
      visit(*type.ref_id(p), type.kind);
      break;
    case Kind::list:
      for (size_t i = 0, n = type.size(p); i < n; ++i) visit_refs(*type.element, type.at(p, i), visit);
      break;
    case Kind::record:
      for (const MemberInfo& m : type.members) visit_refs(*m.type, m.access(p), visit);
      break;
    case Kind::event:
      for (Binding& b : static_cast<Event*>(p)->bindings) visit(b.target.id_storage(), Kind::component);
      break;
    default:
      break;
  }
}
}  // namespace

void for_each_ref(Component& c, const std::function<void(Id&, Kind)>& visit) {
  const ClassInfo* info = Registry::instance().of(c);
  if (!info) return;
  for (const MemberInfo& f : info->fields) visit_refs(*f.type, f.access(&c), visit);
}

// Lists and records call describe again for their elements, so nesting is written out in full: a
// list of 1 and true gives [1, true].
std::string describe(const Value& v) {
  struct Describe {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(float f) const {
      char buf[32];
      // Nine significant digits tell any two floats apart, so 0.1f prints as 0.100000001, and the
      // longest result fits well within buf.
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
      return buf;
    }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(const Color& c) const {
      return "(" + (*this)(c.r) + ", " + (*this)(c.g) + ", " + (*this)(c.b) + ", " + (*this)(c.a) + ")";
    }
    std::string operator()(const Vec2& p) const { return "(" + (*this)(p.x) + ", " + (*this)(p.y) + ")"; }
    std::string operator()(const Vec3& p) const {
      return "(" + (*this)(p.x) + ", " + (*this)(p.y) + ", " + (*this)(p.z) + ")";
    }
    std::string operator()(const ObjectRef& r) const {
      Object* o = r.get();
      return o ? "#" + o->name() : "none";
    }
    std::string operator()(const ComponentRef& r) const {
      Component* c = r.get();
      if (!c) return "none";
      const ClassInfo* info = Registry::instance().of(*c);
      return "#" + c->object().name() + "/" + (info ? info->name : std::string("?"));
    }
    std::string operator()(const ValueList& l) const {
      std::string out = "[";
      for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + describe(l[i]);
      return out + "]";
    }
    std::string operator()(const ValueRecord& r) const {
      std::string out = "{";
      for (size_t i = 0; i < r.size(); ++i)
        out += (i ? ", " : "") + r[i].first + ": " + describe(r[i].second);
      return out + "}";
    }
  };
  return std::visit(Describe{}, v.data);
}

}  // namespace platform
