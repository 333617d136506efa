export function App() {
  return (
    <div className="app-shell flex h-screen min-h-0 flex-col text-[#24221f]" data-screen="library" data-theme="light">
      <header className="app-header z-10 flex h-16 shrink-0 items-center justify-between px-4 sm:px-5" />
      <main className="relative min-h-0 flex-1" aria-busy={false} />
    </div>
  );
}
